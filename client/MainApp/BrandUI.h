#pragma once

// The user-interface edition of the build.
namespace BrandUI {

enum class Edition {
    nu,  // default edition
    vex, // Vex edition
};

// Read afresh from the build setting TavrinBrand: exactly "vex" is the Vex edition, anything
// else (also a missing or empty value) the default edition.
Edition current();

} // namespace BrandUI
