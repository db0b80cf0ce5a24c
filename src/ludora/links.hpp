// The addresses outside the program that its screens link to or show, kept in one place.
// A click on an http(s) link opens the system's browser; the dictionary page loads in a frame.
#pragma once

#include <string_view>

namespace ludora::links {

// The online dictionary's English word pages: appending a word gives that word's page.
inline constexpr std::string_view kDictionaryBaseAddress = "https://en.wiktionary.org/wiki/";

// The full instruction manual, of which the Help screen carries an edited copy.
inline constexpr std::string_view kOnlineManual = "https://ludora.example.org/manual/";

// How to download and install the latest version.
inline constexpr std::string_view kInstallationInstructions = "https://ludora.example.org/install/";

}  // namespace ludora::links
