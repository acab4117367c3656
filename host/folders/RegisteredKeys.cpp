// The folder key generator's check against the current installation's registered folders.
#include "host/folders/EDynFolders.h"
#include "host/installation/Installation.h"
#include "host/utility/CZAVKey.h"

std::uint64_t CZAVKey::GenerateUniqueKey(char const* extension, char const* title) {
    return GenerateUniqueKey(extension, title, [](std::uint64_t key) {
        return Installation::Current() && EDynFolders::Default(Chaine()).Exist(key);
    });
}
