// Bridge between the second solver's keyed parameters (params_ref) and its
// front-end parameter record (front_end_params), and the catalogue of the
// keys it describes.  Nothing here keeps state; every function may run any
// number of times on the same record or set.
#ifndef VORLANE_FRONTEND2_KNOBSYNC_H
#define VORLANE_FRONTEND2_KNOBSYNC_H

#include "frontend2/q9core.h"

// Copies the keys the set holds into the record; a key the set lacks leaves
// its field as it was (the current value is the getter's default).
// ":produce-proofs" and the two pivot keys only act when true.
void knobsync (params_ref const &params, front_end_params &record);

// Writes ":produce-models" true when produce_models is set, then
// ":hi-div0" false when hi_div0 is clear; no other key.
void front_end_params2params (front_end_params const &record,
                              params_ref &params);

// Registers the descriptions of nine keys, in a fixed order.
void solver_front_end_params_descrs (param_descrs &descrs);

#endif
