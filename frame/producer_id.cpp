/*
 * Looks for the producer settings file in the start folder and returns its trimmed identifier; a
 * missing path object, missing file or blank value gives the built-in default.
 */
#include "frame/producer_id.h"

#include "frame/multi_firm.h"
#include "frame/zformc.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::frame {

std::string softwareProducerId(const ZFormc& z)
{
    if (z.oPath)
        if (const auto file = paths::findFile(z.oPath->StartDir, ProducerSettingsFile)) {
            const std::string id(text::trim(SettingsFile::read(*file).text("cProducerId")));
            if (!id.empty())
                return id;
        }
    return std::string(DefaultProducerId);
}

} // namespace kb::frame
