#include "toolkit/name_list.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "toolkit/fatal.h"
#include "toolkit/language.h"

void NameList::append(const std::string& text) {
    if (entries_.size() == entries_.capacity()) {
        size_t wanted = entries_.empty() ? 16 : entries_.capacity() * 2;
        try {
            entries_.reserve(wanted);
        } catch (const std::bad_alloc&) {
            fatalOutOfMemory(static_cast<uint64_t>(wanted) * sizeof(std::string));
        } catch (const std::length_error&) {
            fatalOutOfMemory(static_cast<uint64_t>(wanted) * sizeof(std::string));
        }
    }
    try {
        entries_.push_back(text);
    } catch (const std::bad_alloc&) {
        fatalOutOfMemory(static_cast<uint64_t>(text.size()) + 1);
    }
}

const std::string& NameList::entry(int32_t position) const {
    if (position < 1 || position > count()) {
        char condition[160];
        std::snprintf(condition, sizeof condition,
                      say("名称列表读取位置 %ld 越界：有效位置为 1 到 %ld。",
                          "名稱清單讀取位置 %ld 越界：有效位置為 1 到 %ld。",
                          "Name list position %ld is out of range: valid are 1 to %ld."),
                      static_cast<long>(position), static_cast<long>(count()));
        fatalError(condition);
    }
    return entries_[static_cast<size_t>(position) - 1];
}
