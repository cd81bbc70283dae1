#include "engine/KestruneProcessor.h"
