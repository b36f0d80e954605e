#include "platform/library.h"
