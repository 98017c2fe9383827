/*
 * Holds the text names of distance models, source types and offset units, and defines the
 * getConstant overloads declared in the Audio and Source classes. Both directions of a conversion
 * go through the same map, so a name that parses to a value is also the name reported for it.
 */
#include "modules/audio/Audio.h"

namespace voze
{
namespace audio
{

namespace
{

// An enumerator added to DistanceModel needs a row here to have a name. DISTANCE_MAX_ENUM gets
// none because it only gives the map its size.
const StringMap<Audio::DistanceModel, Audio::DISTANCE_MAX_ENUM>::Entry distanceModelEntries[] = {
	{ "none", Audio::DISTANCE_NONE },
	{ "inverse", Audio::DISTANCE_INVERSE },
	{ "inverseclamped", Audio::DISTANCE_INVERSE_CLAMPED },
	{ "linear", Audio::DISTANCE_LINEAR },
	{ "linearclamped", Audio::DISTANCE_LINEAR_CLAMPED },
	{ "exponent", Audio::DISTANCE_EXPONENT },
	{ "exponentclamped", Audio::DISTANCE_EXPONENT_CLAMPED },
};
const StringMap<Audio::DistanceModel, Audio::DISTANCE_MAX_ENUM> distanceModels(distanceModelEntries);

const StringMap<Source::Type, Source::TYPE_MAX_ENUM>::Entry typeEntries[] = {
	{ "static", Source::TYPE_STATIC },
	{ "stream", Source::TYPE_STREAM },
};
const StringMap<Source::Type, Source::TYPE_MAX_ENUM> types(typeEntries);

const StringMap<Source::Unit, Source::UNIT_MAX_ENUM>::Entry unitEntries[] = {
	{ "seconds", Source::UNIT_SECONDS },
	{ "samples", Source::UNIT_SAMPLES },
};
const StringMap<Source::Unit, Source::UNIT_MAX_ENUM> units(unitEntries);

} // anonymous namespace

// The result of find is passed on as is, so callers must check it before they use out.
bool Audio::getConstant(const char *in, DistanceModel &out) { return distanceModels.find(in, out); }
bool Audio::getConstant(DistanceModel in, const char *&out) { return distanceModels.find(in, out); }
bool Source::getConstant(const char *in, Type &out) { return types.find(in, out); }
bool Source::getConstant(Type in, const char *&out) { return types.find(in, out); }
bool Source::getConstant(const char *in, Unit &out) { return units.find(in, out); }
bool Source::getConstant(Unit in, const char *&out) { return units.find(in, out); }

} // audio
} // voze
