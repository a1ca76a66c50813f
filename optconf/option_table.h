// optconf's built-in option table: the seventeen
// settings of a model with their keys, switches, choices and defaults.
#ifndef KX_OPTCONF_OPTION_TABLE_H_
#define KX_OPTCONF_OPTION_TABLE_H_

#include "optconf/kxfiletool.h"

// The table as every run starts with it: no model name, every choice
// setting at its first choice, every numeric setting at its default with the
// range 0..0, and no choice allowed except the three of Language.
RcInfo BuiltInRcInfo();

// The kind of the setting at index, 0 to kParamCount - 1, in the table.
ParamType BuiltInParamKind(int index);

#endif  // KX_OPTCONF_OPTION_TABLE_H_
