#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelorind::cluster {

// The words of a listing's subject that name the item, as UTF-8: case
// folded, punctuation and spacing dropped, Hangul and Latin/digit runs
// split apart ("아이폰13" and "아이폰 13" read alike), common Hangul names
// of brands and models given their Latin spelling (아이폰 -> iphone), and
// the words that only advertise the sale (팝니다, 급처, 택포, S급, ...)
// left out. Sorted and without repeats, so the order of words does not
// matter. Input is code page 949.
std::vector<std::string> SubjectWords(std::string_view subjectCp949);

// The words joined by one space: the key listings with the same subject
// share. Empty when nothing names the item.
std::string SubjectKey(std::string_view subjectCp949);
std::vector<std::string> WordsOfKey(std::string_view key);

// Shared words over all words of the two (Jaccard), 0 when either is empty.
double WordOverlap(const std::vector<std::string>& a, const std::vector<std::string>& b);

} // namespace pelorind::cluster
