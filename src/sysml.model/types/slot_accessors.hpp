#pragma once
// The handles of the dedicated member slots (loops, conditionals, transitions, accept, send, assignment
// and terminate actions, satisfy-requirement usages, multiplicity ranges, flows, functions, expressions,
// calculations, constraints, port definitions, types and features): through them the builders, the
// readers of model files and the Python API read, set, replace and clear each slot with its relationship
// kept consistent. The catalogue (members.json) declares each slot once; the generator gives every class
// its handles and readers, found by argument-dependent lookup on the owner.

#include "sysml.model/generated/member_slots.hpp"
