// SPDX-License-Identifier: MIT
#include "face_fallback.h"

#include <fontconfig/fontconfig.h>

namespace media {

// Finds, through fontconfig, an installed font file that covers one code point. The first lookup
// loads a configuration into config_ and sets started_, later lookups reuse it, and the destructor
// frees it. Each lookup builds a pattern, has fontconfig sort its fonts against it, and walks the
// result in order until a candidate passes.
FaceFallback::~FaceFallback() {
    if (config_ != nullptr) {
        FcConfigDestroy(config_);
    }
}

std::optional<FaceLocation> FaceFallback::faceFor(char32_t code, const std::string& skip) {
    if (!started_) {
        // Set before the load, so a failed load is not tried again: config_ stays null and later
        // calls return nullopt at once.
        started_ = true;
        config_ = FcInitLoadConfigAndFonts();  // a configuration of our own, freed with us
    }
    if (config_ == nullptr) {
        return std::nullopt;
    }
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, static_cast<FcChar32>(code));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(config_, pattern, FcFalse, nullptr, &result);
    std::optional<FaceLocation> found;
    for (int i = 0; sorted != nullptr && i < sorted->nfont && !found; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        FcBool scalable = FcFalse;
        int index = 0;
        // Sorting ranks fonts but does not filter them, so coverage and scalability are checked
        // again on each candidate.
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
            FcCharSetHasChar(has, static_cast<FcChar32>(code)) == FcFalse ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch ||
            scalable == FcFalse) {
            continue;
        }
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        // Copied because file points into memory that goes with the font set.
        const std::string path(reinterpret_cast<const char*>(file));
        if (path != skip) {
            found = FaceLocation{path, index};
        }
    }
    if (sorted != nullptr) {
        FcFontSetDestroy(sorted);
    }
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace media
