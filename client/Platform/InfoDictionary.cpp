#include "InfoDictionary.h"
