// What a bad-block scheme needs of a job: the device geometries it is made
// for, and the settings it reads, requires and defaults.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "geometry.h"
#include "image_file.h"
#include "job_options.h"

namespace nandjob {

// The geometry a scheme's layout is made for, as the scheme's own
// description states it; "" when it names no limit.
std::string GeometryNeed(uint32_t scheme);
// Whether the scheme's layout is made for a device of this geometry.
bool SchemeTakes(uint32_t scheme, const Geometry& g);
// The names of the device definitions the scheme takes.
std::vector<std::string> DevicesTaking(uint32_t scheme);

// What the result line adds to a raise whose own text does not say what
// the scheme needs (the geometry, the range, the image): "" when nothing.
std::string NeedHint(uint32_t scheme, const std::string& message, const Geometry& g);

// One setting a job looked up.
struct SettingUse {
    std::string name;
    enum Kind { kRequired, kOptional, kGiven } kind = kOptional;
    bool every_job = false;       // read with every scheme (the algorithm's, the framework's)
    bool default_known = false;   // the value the module keeps when it is absent
    uint32_t default_value = 0;
    uint32_t tried = 0;           // kRequired: the value the discovery went on with
    std::string note;             // why no default is given
};

struct SchemeNeeds {
    uint32_t scheme = 1;
    std::string scheme_name;
    std::string device;
    Geometry geometry;
    std::vector<SettingUse> settings;
    bool whole_job = false;       // a whole job ran with the settings found
    std::string stopped;          // why the discovery ended before that
};

// Runs jobs of the scheme on the options' device and image, as the host
// would, with the options' settings: every "Missing parameter" raise names
// a required setting, which is then given (0, else 0xFFFFFFFF, else 1) for
// the next run, until a whole job runs or another error ends it.  The
// default of a setting the module looked up but was not given is the value
// that, given, leaves the job's set-up (event log, debug output, block
// flags, placed block count) as it is without it, and that a neighbouring
// value does not.
SchemeNeeds FindSchemeNeeds(const JobOptions& options, const Image& image);
void PrintSchemeNeeds(const SchemeNeeds& needs, std::ostream& out);

}  // namespace nandjob
