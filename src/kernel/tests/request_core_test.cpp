// One request inside the process: what an operation has finished with is freed only after its
// reply, and then nothing of it is left.

#include <gtest/gtest.h>

#include <TopoDS_TShape.hxx>
#include <optional>
#include <string>

#include "service/operation_table.h"

namespace quarvel::kernel {
namespace {

// How many shapes share the topology of `shape` (its own copy included).
int sharers(const TopoDS_Shape& shape) { return shape.TShape()->GetRefCount(); }

std::string stored(const Reply& reply) { return reply.message.at("result").get<std::string>(); }

TEST(RequestCore, WorkingDataOutlivesTheRequestUntilTheReplyIsDropped) {
  struct Case {
    const char* what;
    std::string request;  // $ID stands for the box's handle
  };
  const Case cases[] = {
      {"fillet", R"({"id":2,"op":"fillet","args":["$ID",[0,1,2,3,4,5,6,7,8,9,10,11],1]})"},
      {"chamfer", R"({"id":2,"op":"chamfer","args":["$ID",[0,1,2],1]})"},
      {"release", R"({"id":2,"op":"release","args":[["$ID"]]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeometryService service;
    const Reply made = handleRequest(service, R"({"id":1,"op":"box","args":[[0,0,0],[20,20,10]]})");
    const std::string id = stored(made);
    const TopoDS_Shape box = service.shape(id);
    const int alone = sharers(box);  // the table's entry and this copy
    std::string text = c.request;
    text.replace(text.find("$ID"), 3, id);
    std::optional<Reply> reply = handleRequest(service, text);
    ASSERT_TRUE(reply->message.at("ok").get<bool>()) << reply->message.dump();
    // The algorithm (or the released entry) still holds the box while the reply is pending.
    EXPECT_FALSE(reply->leftovers.empty());
    EXPECT_GT(sharers(box), std::string(c.what) == "release" ? alone - 1 : alone);
    reply.reset();
    EXPECT_EQ(sharers(box), std::string(c.what) == "release" ? alone - 1 : alone);
  }
}

TEST(RequestCore, AFailedOperationFreesItsWorkingDataWithTheErrorReply) {
  GeometryService service;
  const std::string id =
      stored(handleRequest(service, R"({"id":1,"op":"box","args":[[0,0,0],[20,20,10]]})"));
  const TopoDS_Shape box = service.shape(id);
  const int alone = sharers(box);
  // A radius larger than the box: the fillet fails with the German text.
  std::optional<Reply> reply = handleRequest(
      service, R"({"id":2,"op":"fillet","args":[")" + id + R"(",[0,1,2,3,4,5,6,7,8,9,10,11],50]})");
  EXPECT_FALSE(reply->message.at("ok").get<bool>());
  EXPECT_GT(sharers(box), alone);
  reply.reset();
  EXPECT_EQ(sharers(box), alone);
  EXPECT_EQ(service.count(), 1u);
}

}  // namespace
}  // namespace quarvel::kernel
