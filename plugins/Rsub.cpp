#include "Rsub.h"

TSpiload::TSpiload() = default;
TSpiload::~TSpiload() = default;

bool TSpiload::LoadPlugins(const std::string&) { return false; }
bool TSpiload::SelectPlugin(const std::string&) { return false; }
bool TSpiload::DecodePicture() { return false; }
