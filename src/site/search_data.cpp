#include "site/search_data.h"

// The fold's table as a script and the search page (the index itself:
// search_index.cpp).
#include "fold/fold_table.h"
#include "site/html.h"

namespace talvern {

std::string fold_script() {
    std::string out = "// The fold of the command line's search (Unicode ";
    out += kFoldUnicodeVersion;
    out += "), as its table holds it.\nvar talvernFold = {\nblockOf: [";
    for (std::size_t k = 0; k < kFoldBlockOfCount; ++k) out += (k ? "," : "") + std::to_string(kFoldBlockOf[k]);
    out += "],\nentries: [";
    for (std::size_t k = 0; k < kFoldBlockCount * kFoldBlockSize; ++k) out += (k ? "," : "") + std::to_string(kFoldEntries[k]);
    out += "],\npool: [";
    for (std::size_t k = 0; k < kFoldPoolSize; ++k) out += (k ? "," : "") + std::to_string(kFoldPool[k]);
    out += "],\npairs: [";
    for (std::size_t k = 0; k < kFoldPairCount; ++k) {
        out += (k ? "," : "") + std::to_string(kFoldPairs[k].first) + "," + std::to_string(kFoldPairs[k].second) + "," +
               std::to_string(kFoldPairs[k].joined);
    }
    out += "]\n};\n";
    return out;
}

std::string search_page() {
    static const char* const scripts[] = {"s/fold.js", "s/search.js"};
    std::string out;
    PageFrame frame{"検索", "", "", scripts, 2};
    begin_page(out, frame);
    out += "<h1>検索</h1>\n<form action=\"search.html\" method=\"get\" role=\"search\"><label for=\"q\">検索する語</label> "
           "<input id=\"q\" name=\"q\" type=\"search\"> <button type=\"submit\">検索</button></form>\n"
           "<noscript><p>このページの検索には JavaScript が要ります。ほかのページは JavaScript なしで読めます。</p></noscript>\n"
           "<p id=\"status\" role=\"status\" aria-live=\"polite\"></p>\n<ol id=\"results\"></ol>\n"
           "<nav id=\"pages\" aria-label=\"検索結果のページ\" class=\"pages\"></nav>\n";
    end_page(out, frame);
    return out;
}

}  // namespace talvern
