#include "barcode/Barcode.h"
