/*
 * Defines the virtual destructor that release() reaches through its delete.
 */
#include "common/Object.h"

namespace voze
{

Object::~Object() {}

} // voze
