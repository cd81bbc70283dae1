// The standalone program's entry point.
#include "app/standalone/QuorvaneStandaloneApplication.h"

START_JUCE_APPLICATION (kst::QuorvaneStandaloneApplication)
