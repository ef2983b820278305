// kestrun: keeps a set of precompiled headers current.
#include "kestrun/programs/MachAlertClient.h"
#include "kestrun/PrecompList.h"

#include <iostream>
#include <new>

int main(int argc, char** argv)
{
    kestrun::MachAlertClient::install();
    try {
        kestrun::PrecompList list(std::cout, std::cerr);
        return list.run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::cerr << "kestrun: out of memory\n";
        return 77;
    }
}
