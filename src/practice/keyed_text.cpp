// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/keyed_text.h"

#include <algorithm>

namespace varno {

namespace {

// Turns the text of one transmission into the facts a caller reacts to. The text is split at
// blanks, runs of blanks giving no empty words, and each word is then sorted by the first test it
// passes, so the order of the tests decides what an ambiguous word means. Flags are set but not
// cleared, and a later county replaces an earlier one.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 599, 5NN, 57N: a report, not a call.
bool IsReport(std::string_view w) {
  if (w.size() != 3 || w[0] < '1' || w[0] > '5') return false;
  return (IsDigit(w[1]) || w[1] == 'N') && (IsDigit(w[2]) || w[2] == 'N');
}

std::string_view Base(std::string_view call) { return call.substr(0, call.find('/')); }

}  // namespace

Heard InterpretKeyed(std::string_view text, bool cut, const std::vector<std::string>& counties,
                     std::string_view own_call) {
  Heard h;
  h.text = std::string(text);
  h.cut = cut;
  std::vector<std::string> words = Words(text);
  // A trailing blank means the last word went out whole, so only text that ends inside a word
  // leaves a cut word.
  if (cut && !words.empty() && !text.empty() && text.back() != ' ') h.cut_word = words.back();
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // What a stop cut off is no word the callers take; the station whose
    // call it began asks.
    if (cut && i + 1 == words.size() && !h.cut_word.empty()) break;
    if (w == "CQ" || w == "QRZ" || w == "QRZ?") {
      h.cq = true;
    } else if (w == "TU" || w == "TNX" || w == "TKS") {
      h.tu = true;
    } else if (w == "?" || w == "AGN" || w == "AGN?") {
      h.again = true;
    } else if (w == "RST?" || w == "NR?") {
      h.rst_query = true;
    } else if (w == "B4") {
      // Has to come before the call test, whose length and digit checks B4 would pass.
      h.b4 = true;
    } else if (IsReport(w)) {
      // the report before the county
    } else if (std::find(counties.begin(), counties.end(), w) != counties.end()) {
      h.county = w;
    } else if (w.size() >= 2 &&
               (w.find('?') != std::string::npos || std::any_of(w.begin(), w.end(), IsDigit))) {
      // Only the part before the slash needs to agree: LA1AA/F is left out when own_call is LA1AA.
      if (w == own_call || (!own_call.empty() && Base(w) == Base(own_call))) continue;
      h.calls.push_back(w);
    }
  }
  return h;
}

}  // namespace varno
