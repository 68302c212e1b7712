// The unit that builds the framework's precompiled headers for executables
// (cmake/TavrelTargets.cmake).
int main()
{
    return 0;
}
