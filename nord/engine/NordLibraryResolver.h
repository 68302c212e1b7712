#pragma once

#include <mutex>

// Stand-in for the stage-keyboard library resolver (index and bank cache, locked
// per lookup). The engine creates one shared at construction.
class NordLibraryResolver
{
public:
    NordLibraryResolver() = default;

private:
    std::mutex lock;
};
