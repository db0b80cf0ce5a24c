// The addresses outside the program that its screens link to or show, kept in one place.
// A click on an http(s) link opens the system's browser; the dictionary page loads in a frame.
#pragma once

#include <string>
#include <string_view>

namespace ludora::links {

// The online dictionary's English word pages: appending a word gives that word's page.
inline constexpr std::string_view kDictionaryBaseAddress = "https://en.wiktionary.org/wiki/";

// The full instruction manual, of which the Help screen carries an edited copy.
inline constexpr std::string_view kOnlineManual = "https://ludora.example.org/manual/";

// How to download and install the latest version.
inline constexpr std::string_view kInstallationInstructions = "https://ludora.example.org/install/";

// Where the dictionary screen's frame finds its pages: kDictionaryBaseAddress, unless a test
// run under WebDriver put a local stand-in in its place at start-up. Read on the UI thread.
std::string_view dictionary_base_address();

// For tests driving the real window only (the caller checks that automation is on): a page
// server on this machine, "http://127.0.0.1:PORT/..." ending in "/", in place of the online
// dictionary. False, and nothing changes, for any other address.
bool use_local_dictionary_for_tests(std::string_view address);

// "scheme://host[:port]" of an absolute address, in lower case; empty when it has none.
std::string origin_of(std::string_view address);

}  // namespace ludora::links
