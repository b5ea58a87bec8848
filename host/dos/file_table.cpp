#include "dos/file_table.hpp"

namespace vorne {

void FileTable::reset() {
    for (auto& file : files_) file.reset();
    const Device standard[kStandardHandles] = {Device::Console, Device::Console, Device::Console,
                                               Device::Aux, Device::Printer};
    for (uint16_t handle = 0; handle < kStandardHandles; ++handle) {
        OpenFile file;
        file.device = standard[handle];
        files_[handle] = std::move(file);
    }
}

Result<uint16_t> FileTable::add(OpenFile file) {
    for (uint16_t handle = 0; handle < kHandles; ++handle) {
        if (!files_[handle]) {
            files_[handle] = std::move(file);
            return handle;
        }
    }
    return DosError::TooManyOpenFiles;
}

bool FileTable::full() const {
    for (const auto& file : files_) {
        if (!file) return false;
    }
    return true;
}

OpenFile* FileTable::get(uint16_t handle) {
    if (handle >= kHandles || !files_[handle]) return nullptr;
    return &*files_[handle];
}

bool FileTable::close(uint16_t handle) {
    if (handle >= kHandles || !files_[handle]) return false;
    files_[handle].reset();
    return true;
}

uint8_t FileTable::job_table_entry(uint16_t handle) const {
    if (handle >= kHandles || !files_[handle]) return 0xFF;
    const OpenFile& file = *files_[handle];
    if (file.device) {
        switch (*file.device) {
        case Device::Aux: return 0;
        case Device::Console: return 1;
        case Device::Printer: return 2;
        case Device::Null: return 3;
        default: break;  // the other devices: a file entry of their own
        }
    }
    return uint8_t(4 + handle);
}

}  // namespace vorne
