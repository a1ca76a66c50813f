// optconf's built-in option table: the seventeen
// settings of a model with their keys, switches, choices and defaults.
#ifndef KX_OPTCONF_OPTION_TABLE_H_
#define KX_OPTCONF_OPTION_TABLE_H_

#include "optconf/kxfiletool.h"

// The table as every run starts with it: no model name, every choice
// setting at its first choice, every numeric setting at its default with the
// range 0..0, and no choice allowed except the three of Language.
RcInfo BuiltInRcInfo();

// The kind of setting index in rcInfo (which must not be null), as the
// table gives it: ParamType::kInvalid for an index below 0, not below
// paramCount, or above 16.
ParamType GetParamType(int index, const RcInfo* rcInfo);

#endif  // KX_OPTCONF_OPTION_TABLE_H_
