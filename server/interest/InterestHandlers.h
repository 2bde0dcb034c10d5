/*
 * Declares the request handlers for a member's kept listings and for the assigned and excluded
 * market lists. Each takes the member service, the request, a reply writer and the server context,
 * and the trailing code names the request it serves.
 */
#pragma once

#include "server/core/Handler.h"
#include "server/member/MemberService.h"

namespace pelorind::interest {

void ListItems(member::MemberService& members, const Request& request, ReplyWriter& reply,
               ServerContext& context); // IL00
void AddItem(member::MemberService& members, const Request& request, ReplyWriter& reply,
             ServerContext& context); // IL02
void DeleteItems(member::MemberService& members, const Request& request, ReplyWriter& reply,
                 ServerContext& context); // IL06

void ListMarkets(member::MemberService& members, const Request& request, ReplyWriter& reply,
                 ServerContext& context); // IM00
void AddMarket(member::MemberService& members, const Request& request, ReplyWriter& reply,
               ServerContext& context); // IM02
void DeleteMarkets(member::MemberService& members, const Request& request, ReplyWriter& reply,
                   ServerContext& context); // IM06
void ExcludedMarkets(member::MemberService& members, const Request& request, ReplyWriter& reply,
                     ServerContext& context); // DM08 0/2/6

// Creates interest_items. RegisterInterestHandlers runs it after the member schema, which the
// table references.
void MigrateInterestSchema(Database& db);

} // namespace pelorind::interest
