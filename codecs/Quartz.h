#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"

// Evertz/Quartz dot commands: ".S<levels><destination>,<source>" and ".I<levels><destination>",
// each ended by CR; levels as letters V, A to G, numbers in plain decimal.
namespace kvl {

ByteString QuartzTake(const CommandRecord& record);
ByteString QuartzQuery(const CommandRecord& record);

}  // namespace kvl
