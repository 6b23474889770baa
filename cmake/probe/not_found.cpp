#error "the probed package was not found"
