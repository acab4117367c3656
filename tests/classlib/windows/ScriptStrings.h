// The module's strings by id (UTF-8) as the class library reads them from its resource
// script; empty when the script cannot be read.
#pragma once

#include <map>
#include <string>

std::map<unsigned, std::string> ScriptStrings();
