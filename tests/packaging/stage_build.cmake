# Configures the project for the /usr prefix in a folder of its own (GNU
# install dirs then choose the multiarch library folder on Debian), builds
# the libraries and vorl2horn, and installs them into a stage through
# DESTDIR.  The stage checks and the Debian package use this build.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GEN}
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
    -DVORLANE_BUILD_TESTS=OFF -DVORLANE_BUILD_BENCH=OFF -DVORLANE_BUILD_FUZZ=OFF)
run(${CMAKE_COMMAND} --build ${build} --parallel 2)
set(ENV{DESTDIR} ${WORK_DIR}/stage)
run(${CMAKE_COMMAND} --install ${build})
