#pragma once
// The named fields of the seven flag bytes of the element header (`flags::implied`,
// `flags::membership_kind`, ...), generated from the flags of members.json with their bytes, bits and
// construction defaults.

#include "sysml.model/generated/flags.hpp"
