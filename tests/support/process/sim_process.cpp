#include "sim_process.h"

namespace vel {

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& arguments)
    : process_(program, arguments)
{
    const auto line = process_.readLine();
    ready_ = line && line->find("listening") != std::string::npos;
}

} // namespace vel
