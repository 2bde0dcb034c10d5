#include "core/common/CodePage.h"

#include <cerrno>
#include <iconv.h>

namespace pelorin {
namespace {

// What iconv_open gives when it cannot convert, (iconv_t)-1 by its contract.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)

// One iconv descriptor per direction and thread: descriptors keep state, so
// they may not be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != kNoConverter)
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Where iconv stops on an error is not relied on: glibc consumes some
    // unassigned pairs whole before it reports them.
    bool Run(std::string_view in, std::string& out) {
        if (cd_ == kNoConverter)
            return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const std::size_t kept = out.size();
        char buf[4096];
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            const std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                out.resize(kept);
                return false;
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

} // namespace

bool ConvertUtf8ToCp949(std::string_view in, std::string& out) {
    thread_local Converter c("CP949", "UTF-8");
    return c.Run(in, out);
}

bool ConvertCp949ToUtf8(std::string_view in, std::string& out) {
    thread_local Converter c("UTF-8", "CP949");
    return c.Run(in, out);
}

} // namespace pelorin
