// --set KEY=VALUE for a field of the conversion's option records (the keys of
// the settings file are taken before these).
#pragma once

#include <string>

namespace qv {

class QVPDFOptions;

// Applies "KEY=VALUE" to options. False (with the reason in *error) for an
// unknown key or a value of the wrong kind. Numbers are read without regard
// to the process locale.
bool qv_cliApplySetting(const std::string& assignment, QVPDFOptions* options, std::string* error);

// The keys, for --help.
std::string qv_cliSettingKeys();

} // namespace qv
