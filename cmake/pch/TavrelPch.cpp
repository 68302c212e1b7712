// The unit that builds the framework's precompiled headers (cmake/TavrelTargets.cmake).
