#include "batch/Commands.h"

#include <iostream>

int RunConvert(const std::vector<std::string>& args)
{
    std::cerr << "tarvo-batch: convert is not available yet\n";
    return 2;
}
