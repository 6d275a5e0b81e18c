#include "SystemLog.h"
