#pragma once

// The command lines of pelorin-cli, read with CLI11: the options every
// command shares, and one parse that turns CLI11's exceptions and leftovers
// into the one-line reasons the usage speaks of.
//
//   CLI::App command;
//   std::string error;
//   DescribeCommonOptions(command, options, KeepFirst(error));
//   ... the command's own options ...
//   std::vector<std::string> rest;
//   if (error.empty()) error = ParseArguments(command, args, 2, rest);

#include "cli/CliOptions.h"
#include "cli/MemberSession.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace pelorin::cli {

// Called with a reason when an option's value is wrong.
using FailWith = std::function<void(std::string)>;

// A FailWith that keeps the first reason in error.
FailWith KeepFirst(std::string& error);

// --json, --web-host URL, --server HOST:PORT, --server-port N into o.
void DescribeCommonOptions(CLI::App& command, CliOptions& o, const FailWith& fail);

// --email E and the common options into o.
void DescribeMemberOptions(CLI::App& command, MemberOptions& o, const FailWith& fail);

// An option whose value is a string, the last one given winning.
CLI::Option* AddTextOption(CLI::App& command, const std::string& flag,
                           const std::function<void(const std::string&)>& set);

// Parses args[from..] with command (which allows extras: what it does not
// know lands in rest, in order). "" when understood, else the reason;
// -h/--help (when command has its help flag) sets *help.
std::string ParseArguments(CLI::App& command, const std::vector<std::string>& args,
                           std::size_t from, std::vector<std::string>& rest, bool* help = nullptr);

// The refusal of a password given as an argument; "" when there is none.
std::string PasswordArgumentError(const std::vector<std::string>& args);

} // namespace pelorin::cli
