#include "app/TavrelDAWApplication.h"

START_JUCE_APPLICATION(TavrelDAWApplication)
