// Every help topic that the code names by a literal is one of HELP_TOPIC_KEYS, the list that
// the shipped help index is checked against; so a new screen's topic cannot miss its page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "services/help_topics.h"

namespace {

TEST(HelpTopicNames, EveryLiteralTopicInTheCodeIsInTheList) {
  const std::set<std::string> listed(std::begin(HELP_TOPIC_KEYS), std::end(HELP_TOPIC_KEYS));
  const std::regex named(R"(set_help_topic\(\s*"([^"]*)\")");
  int files = 0;
  for (const char* folder :
       {"platform", "services", "controller", "editor", "link", "library", "help", "shell"}) {
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(std::string(WB_SOURCE_DIR) + "/" + folder)) {
      if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
      std::ifstream in(e.path());
      std::stringstream s;
      s << in.rdbuf();
      const std::string text = s.str();
      files++;
      for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m) {
        const std::string topic = (*m)[1];
        if (topic.empty()) continue;
        EXPECT_TRUE(listed.count(topic))
            << e.path() << " names the help topic \"" << topic
            << "\": add it to services/help_topics.h and give it a page in data/help.txt";
      }
    }
  }
  EXPECT_GT(files, 50);
}

}  // namespace
