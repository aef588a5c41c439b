// The requests that the table API holds.
#include "drv/minta/demux/table_request.h"

namespace
{

table_request requests[REQUEST_COUNT];

} // namespace

table_request drv_demux_table_request(int slot)
{
    return requests[slot];
}

void table_request_set(int slot, table_request request)
{
    requests[slot] = request;
}
