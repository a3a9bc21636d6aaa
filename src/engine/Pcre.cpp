#include "engine/Pcre.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace velv {

namespace {

// Enough for any filter a person types, far below what makes a match take seconds.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;

PCRE2_SPTR Units(QStringView text)
{
    return reinterpret_cast<PCRE2_SPTR>(text.utf16());
}

struct MatchData
{
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    ~MatchData() { pcre2_match_data_free(data); }
};

} // namespace

struct Regex::Code
{
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    ~Code()
    {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

Regex::Regex(const QString& pattern, bool caseless)
{
    // Invalid UTF-16 in a subject (a lone surrogate) never matches instead of failing.
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (caseless) options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(Units(pattern), PCRE2_SIZE(pattern.size()), options,
                                     &errorCode, &errorOffset, nullptr);
    if (!code) {
        PCRE2_UCHAR buffer[256];
        const int n = pcre2_get_error_message(errorCode, buffer, 256);
        mError = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), n > 0 ? n : 0) +
                 QStringLiteral(" (%1)").arg(errorOffset);
        return;
    }
    auto compiled = std::make_shared<Code>();
    compiled->code = code;
    compiled->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(compiled->context, kMatchLimit);
    pcre2_set_depth_limit(compiled->context, kDepthLimit);
    mCode = std::move(compiled);
}

Regex::Match Regex::match(QStringView subject) const
{
    if (!mCode) return Match::Failed;
    thread_local MatchData local;
    const int rc = pcre2_match(mCode->code, Units(subject), PCRE2_SIZE(subject.size()), 0, 0,
                               local.data, mCode->context);
    // rc 0: matched, but the one-pair vector holds no captures; we need none.
    if (rc >= 0) return Match::Yes;
    return rc == PCRE2_ERROR_NOMATCH ? Match::No : Match::Failed;
}

} // namespace velv
