#include "aspi/fault_plan.h"

#include <cctype>

namespace aspi {
namespace {

// Decimal digits only, no sign, within 32 bits.
bool parse_decimal(const std::string& text, uint32_t* value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  if (result > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(result);
  return true;
}

// One or two hex digits, at most `max`.
bool parse_hex_byte(const std::string& text, uint8_t max, uint8_t* value) {
  if (text.empty() || text.size() > 2) return false;
  unsigned result = 0;
  for (char c : text) {
    const size_t digit = std::string("0123456789abcdef").find(
        static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (digit == std::string::npos) return false;
    result = result * 16 + static_cast<unsigned>(digit);
  }
  if (result > max) return false;
  *value = static_cast<uint8_t>(result);
  return true;
}

// "K/AA/QQ" in hex.
bool parse_sense(const std::string& text, Sense* sense) {
  const size_t first = text.find('/');
  const size_t second = first == std::string::npos ? first : text.find('/', first + 1);
  if (second == std::string::npos) return false;
  return parse_hex_byte(text.substr(0, first), 0x0F, &sense->key) &&
         parse_hex_byte(text.substr(first + 1, second - first - 1), 0xFF, &sense->asc) &&
         parse_hex_byte(text.substr(second + 1), 0xFF, &sense->ascq);
}

bool parse_rule(const std::string& text, FaultRule* rule, std::string* error) {
  std::string body = text;
  std::optional<Sense> chosen_sense;
  const size_t equals = text.find('=');
  if (equals != std::string::npos) {
    body = text.substr(0, equals);
    Sense s{};
    if (!parse_sense(text.substr(equals + 1), &s)) {
      *error = "bad sense in '" + text + "' (expected K/AA/QQ in hex, e.g. 3/0C/00)";
      return false;
    }
    chosen_sense = s;
  }
  if (body == "nodisc") {
    *rule = {FaultRule::kNoDisc};
    rule->sense = sense::kMediumNotPresent;
  } else if (body.rfind("write@", 0) == 0) {
    *rule = {FaultRule::kWriteAt};
    rule->sense = sense::kWriteError;
    if (!parse_decimal(body.substr(6), &rule->lba)) {
      *error = "bad block number in '" + text + "'";
      return false;
    }
  } else if (body.rfind("op:", 0) == 0) {
    *rule = {FaultRule::kNthCommand};
    rule->sense = sense::kInternalTargetFailure;
    const size_t hash = body.find('#');
    if (hash == std::string::npos || !parse_hex_byte(body.substr(3, hash - 3), 0xFF, &rule->operation_code) ||
        !parse_decimal(body.substr(hash + 1), &rule->count) || rule->count == 0) {
      *error = "bad rule '" + text + "' (expected op:XX#N, XX a hex operation code, N from 1)";
      return false;
    }
  } else if (body.rfind("lwip", 0) == 0) {
    *rule = {FaultRule::kLongWrite};
    rule->sense = sense::kLongWriteInProgress;
    const size_t colon = body.find(':');
    std::string where = colon == std::string::npos ? std::string() : body.substr(4, colon - 4);
    bool ok = colon != std::string::npos && parse_decimal(body.substr(colon + 1), &rule->count) &&
              rule->count > 0;
    if (ok && !where.empty()) {
      ok = where[0] == '@' && parse_decimal(where.substr(1), &rule->lba);
      rule->has_lba = true;
    }
    if (!ok) {
      *error = "bad rule '" + text + "' (expected lwip:K or lwip@LBA:K, K from 1)";
      return false;
    }
  } else {
    *error = "unknown rule '" + text + "' (expected write@LBA, op:XX#N, lwip:K or nodisc)";
    return false;
  }
  if (chosen_sense) {
    if (rule->kind == FaultRule::kNoDisc || rule->kind == FaultRule::kLongWrite) {
      *error = "rule '" + body + "' takes no sense";
      return false;
    }
    rule->sense = *chosen_sense;
  }
  return true;
}

bool covers(uint32_t lba, uint32_t count, uint32_t block) {
  return block >= lba && block - lba < count;
}

}  // namespace

bool parse_fault_rules(const std::string& text, std::vector<FaultRule>* rules, std::string* error) {
  std::vector<FaultRule> parsed;
  size_t start = 0;
  while (true) {
    const size_t plus = text.find('+', start);
    const std::string piece = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (piece.empty()) {
      *error = "empty rule in fail='" + text + "'";
      return false;
    }
    FaultRule rule{};
    if (!parse_rule(piece, &rule, error)) return false;
    parsed.push_back(rule);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  rules->insert(rules->end(), parsed.begin(), parsed.end());
  return true;
}

FaultPlan::FaultPlan(std::vector<FaultRule> rules) : rules_(std::move(rules)), used_(rules_.size(), 0) {}

bool FaultPlan::no_disc() const {
  for (const FaultRule& rule : rules_) {
    if (rule.kind == FaultRule::kNoDisc) return true;
  }
  return false;
}

std::optional<Sense> FaultPlan::on_command(uint8_t operation_code) {
  const uint32_t occurrence = ++seen_[operation_code];
  for (const FaultRule& rule : rules_) {
    if (rule.kind == FaultRule::kNthCommand && rule.operation_code == operation_code &&
        rule.count == occurrence) {
      return rule.sense;
    }
  }
  return std::nullopt;
}

std::optional<Sense> FaultPlan::on_write_received(uint32_t lba, uint32_t count) {
  for (size_t i = 0; i < rules_.size(); ++i) {
    const FaultRule& rule = rules_[i];
    if (rule.kind != FaultRule::kLongWrite || used_[i] >= rule.count) continue;
    if (rule.has_lba && !covers(lba, count, rule.lba)) continue;
    ++used_[i];
    return rule.sense;
  }
  return std::nullopt;
}

std::optional<Sense> FaultPlan::on_write_recording(uint32_t lba, uint32_t count) {
  for (size_t i = 0; i < rules_.size(); ++i) {
    const FaultRule& rule = rules_[i];
    if (rule.kind != FaultRule::kWriteAt || used_[i] != 0 || !covers(lba, count, rule.lba)) continue;
    used_[i] = 1;
    return rule.sense;
  }
  return std::nullopt;
}

}  // namespace aspi
