#pragma once
// What the program says about itself, in one place.

constexpr const char* ProductName = "Cuelark";
constexpr const char* ProductVersion = "V1.2";
constexpr const char* ProductBuildDate = "Build Jan 16,2012";
// Neutral placeholders until the product has addresses of its own.
constexpr const char* ProductWebsite = "https://cuelark.example.org";
constexpr const char* ProductContact = "support@cuelark.example.org";
constexpr const char* ProductCredits =
    "Cuelark show controller for building-automation installations: bus devices over UDP, "
    "universal switches, curtains, security and further device commands.";
