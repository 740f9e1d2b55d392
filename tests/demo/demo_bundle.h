// A copy of the built demo bundle (build/Demo.app) in a temporary folder,
// with its script edited, run by the real program; and the block comparison
// of two pictures that the tour's README pictures are held to.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/headless.h"

struct DemoCopy {
    TempDir root{"morvane-demo"};
    std::string bundle;     // <root>/Demo.app
    std::string resources;  // bundle + "/Contents/Resources/"
    bool ok = false;        // false when the demo bundle is not built
    DemoCopy();
    // Replaces each `from` of the script by its `to`; false when one is missing.
    bool EditScript(const std::vector<std::pair<std::string, std::string>>& edits);
    void WriteScript(const std::string& text) const;
    // --headless --size WxH --frames (large) --until-done --grab <root>/grab.png
    ProcessResult Run(const std::string& size, Frame* grab, int timeoutSeconds = kHangGuardSeconds) const;
};

// Two pictures of one size compared in 16 x 16 blocks of mean colour, the
// blocks that may hold the statistics text's frame rate, which depends on the
// machine's speed, left out (the top 32 rows of columns 48 to 127: right of a
// polygon count of two digits or more): `meanDifference` is the mean over
// blocks and channels, `offShare` the share of blocks with a channel off by
// more than 24.
struct BlockDifference {
    double meanDifference = 0;
    double offShare = 0;
    bool sameSize = false;
};
BlockDifference CompareBlocks(const Frame& a, const Frame& b);
