#pragma once

// The version of this build as the update policies compare it: the version
// code the maker's service counts in, and the version name shown to players.
constexpr int TAVRELDAW_VERSION_CODE = 10668;
constexpr const char* TAVRELDAW_VERSION_NAME = "1.6.68";
