// Everything of the math library in one include.
#pragma once

#include "CMatrix4x4.h"
#include "CQuaternion.h"
#include "CVector3.h"
#include "CVector4.h"
#include "MathUtils.h"
