// Filling a schedule and the shape of its task graph, the language check, the schedule data and the
// stage interfaces, with fake stages.

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "basic_parser/detail/pipeline_support.hpp"
#include "basic_parser/document_graph.hpp"
#include "basic_parser/pipeline.hpp"
#include "pipeline_fakes.hpp"
#include "testing/contract_capture.hpp"

namespace norvex {

struct TypedModel {};

// A typed document for the typed stage layer.
template <>
class Document<TypedModel> final : public BasicDocument {
 public:
  explicit Document(std::string_view url) : BasicDocument(testing::test_options(url)) {}
  const std::type_info& model_type() const noexcept override { return typeid(TypedModel); }
  void clear() override {}
};

namespace {

using namespace testing;

std::shared_ptr<Pipeline> fake_pipeline(const std::shared_ptr<FakeScript>& script,
                                        std::vector<std::string> languages = {"kerml", "sysml"}) {
  PipelineBuilder builder;
  for (const std::string& language : languages) {
    builder =
        std::move(builder).add_language(StringID(language), [script] { return make_fake_stages(script); });
  }
  return std::move(builder).build();
}

std::vector<basic_shared_document_t> handles(const std::vector<Ref<TestDocument<>>>& documents) {
  std::vector<basic_shared_document_t> out;
  for (const auto& document : documents) out.push_back(handle_of(*document));
  return out;
}

// The graph of a filled schedule, counted by kind of task.
struct Shape {
  std::size_t parse = 0;
  bool invalidation = false;
  bool hook = false;
  bool sema = false;
  std::size_t sema_list = 0;
  std::size_t caches = 0;
  bool graph_update = false;
  std::size_t collections = 0;
  std::size_t validations = 0;
  bool final_validation = false;
  std::size_t tasks = 0;
  std::size_t documents = 0;
  friend bool operator==(const Shape&, const Shape&) = default;
};

void PrintTo(const Shape& s, std::ostream* os) {
  *os << fmt::format(
      "{{parse {} inv {} hook {} sema {} list {} caches {} update {} collect {} validate {} final {} tasks "
      "{} "
      "docs {}}}",
      s.parse, s.invalidation, s.hook, s.sema, s.sema_list, s.caches, s.graph_update, s.collections,
      s.validations, s.final_validation, s.tasks, s.documents);
}

Shape shape_of(const ScheduleData& data) {
  return Shape{data.parse_documents.size(),
               !data.invalidation_task.empty(),
               !data.before_link_task.empty(),
               !data.sema_task.empty(),
               data.sema_documents.size(),
               data.cache_tasks.size(),
               !data.graph_update_task.empty(),
               data.language_validations.size(),
               data.validate_documents.size(),
               !data.final_validation_task.empty(),
               data.taskflow.size(),
               data.documents.size()};
}

struct ShapeCase {
  const char* name;
  std::vector<BuildState> documents;
  std::vector<BuildState> invalidated;
  std::vector<BuildState> listed;
  std::size_t removed = 0;
  BuildState cutoff = BuildState::Validated;
  ValidationTiming timing = ValidationTiming::OnType;
  bool graph = false;
  bool before_link = false;
  Shape expected;
};

class ScheduleShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ScheduleShape, TasksByKind) {
  const ShapeCase& c = GetParam();
  auto script = std::make_shared<FakeScript>();
  auto pipeline = fake_pipeline(script);
  std::vector<Ref<TestDocument<>>> documents, invalidated, listed, removed;
  int n = 0;
  auto make = [&](std::vector<Ref<TestDocument<>>>& list, BuildState state) {
    list.push_back(fake_document(std::string(1, static_cast<char>('a' + n++))));
    list.back()->set_build_state(state);
  };
  for (BuildState s : c.documents) make(documents, s);
  for (BuildState s : c.invalidated) make(invalidated, s);
  for (BuildState s : c.listed) make(listed, s);
  for (std::size_t i = 0; i < c.removed; ++i) make(removed, BuildState::Validated);
  auto d = handles(documents), inv = handles(invalidated), lst = handles(listed), rem = handles(removed);
  ScheduleOptions options;
  options.cutoff = c.cutoff;
  options.validation_timing = c.timing;
  if (c.before_link) options.before_link = [] {};
  auto schedule = pipeline->schedule(
      {d, inv, lst, rem, c.graph ? std::make_shared<DocumentGraph>() : nullptr}, std::move(options));
  ASSERT_TRUE(schedule.has_value());
  EXPECT_EQ(shape_of(schedule->data()), c.expected);
}

using BS = BuildState;
constexpr auto V = ValidationTiming::OnType;

// Two languages are registered, each stage set with a cache stage: every linking graph has two cache tasks.
INSTANTIATE_TEST_SUITE_P(
    Pipeline, ScheduleShape,
    ::testing::Values(ShapeCase{"CutoffNoneHasNoTask",
                                {BS::None, BS::None},
                                {},
                                {},
                                0,
                                BS::None,
                                V,
                                true,
                                true,
                                Shape{.documents = 2}},
                      ShapeCase{"CutoffParsedParsesAndInvalidates",
                                {BS::None, BS::None},
                                {},
                                {},
                                0,
                                BS::Parsed,
                                V,
                                false,
                                false,
                                Shape{.parse = 2, .invalidation = true, .tasks = 3, .documents = 2}},
                      ShapeCase{"CutoffIndexed",
                                {BS::None},
                                {},
                                {},
                                0,
                                BS::Indexed,
                                V,
                                true,
                                false,
                                Shape{.parse = 1, .invalidation = true, .tasks = 2, .documents = 1}},
                      ShapeCase{"CutoffBuiltLinksAndUpdatesTheGraph",
                                {BS::None, BS::None},
                                {},
                                {},
                                0,
                                BS::Built,
                                V,
                                true,
                                false,
                                Shape{.parse = 2,
                                      .invalidation = true,
                                      .sema = true,
                                      .sema_list = 2,
                                      .caches = 2,
                                      .graph_update = true,
                                      .tasks = 7,
                                      .documents = 2}},
                      ShapeCase{"TimingNeverValidatesNothing",
                                {BS::None},
                                {},
                                {},
                                0,
                                BS::Validated,
                                ValidationTiming::Never,
                                false,
                                false,
                                Shape{.parse = 1,
                                      .invalidation = true,
                                      .sema = true,
                                      .sema_list = 1,
                                      .caches = 2,
                                      .tasks = 5,
                                      .documents = 1}},
                      ShapeCase{"NoDocuments",
                                {},
                                {},
                                {},
                                0,
                                BS::Validated,
                                V,
                                true,
                                false,
                                Shape{.invalidation = true,
                                      .sema = true,
                                      .caches = 2,
                                      .graph_update = true,
                                      .final_validation = true,
                                      .tasks = 6}},
                      ShapeCase{"FullBuildWithHook",
                                {BS::None, BS::Changed},
                                {},
                                {},
                                0,
                                BS::Validated,
                                V,
                                false,
                                true,
                                Shape{.parse = 2,
                                      .invalidation = true,
                                      .hook = true,
                                      .sema = true,
                                      .sema_list = 2,
                                      .caches = 2,
                                      .collections = 1,
                                      .validations = 2,
                                      .final_validation = true,
                                      .tasks = 11,
                                      .documents = 2}},
                      ShapeCase{"BuiltDocumentIsOnlyValidated",
                                {BS::Built},
                                {},
                                {},
                                0,
                                BS::Validated,
                                V,
                                false,
                                false,
                                Shape{.invalidation = true,
                                      .sema = true,
                                      .caches = 2,
                                      .collections = 1,
                                      .validations = 1,
                                      .final_validation = true,
                                      .tasks = 7,
                                      .documents = 1}},
                      ShapeCase{"ValidatedDocumentGetsNothing",
                                {BS::Validated},
                                {},
                                {},
                                0,
                                BS::Validated,
                                V,
                                false,
                                false,
                                Shape{.invalidation = true,
                                      .sema = true,
                                      .caches = 2,
                                      .final_validation = true,
                                      .tasks = 5,
                                      .documents = 1}},
                      ShapeCase{"InvalidatedAndListedAreLinkedAndValidated",
                                {},
                                {BS::Validated},
                                {BS::Validated},
                                1,
                                BS::Validated,
                                V,
                                true,
                                false,
                                Shape{.invalidation = true,
                                      .sema = true,
                                      .sema_list = 2,
                                      .caches = 2,
                                      .graph_update = true,
                                      .collections = 1,
                                      .validations = 2,
                                      .final_validation = true,
                                      .tasks = 9,
                                      .documents = 2}},
                      // A document without a model, wherever it was listed, is parsed before it is linked.
                      ShapeCase{"InvalidatedWithoutModelIsParsed",
                                {},
                                {BS::None, BS::Changed},
                                {BS::Parsed},
                                0,
                                BS::Built,
                                V,
                                false,
                                false,
                                Shape{.parse = 3,
                                      .invalidation = true,
                                      .sema = true,
                                      .sema_list = 3,
                                      .caches = 2,
                                      .tasks = 7,
                                      .documents = 3}}),
    [](const auto& info) { return std::string(info.param.name); });

class ScheduleFill : public ::testing::Test {
 protected:
  std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
  std::shared_ptr<Pipeline> pipeline = fake_pipeline(script);

  ScheduleData& fill(Schedule& schedule) { return schedule.data(); }
  std::optional<InvalidationKind> kind_of(ScheduleData& data, BasicDocument& document) {
    std::optional<InvalidationKind> kind;
    data.invalidations.cvisit(&document, [&](const auto& element) { kind = element.second.kind; });
    return kind;
  }
};

TEST_F(ScheduleFill, DefaultsBuildEverythingAndValidateProjectsOnce) {
  const ScheduleOptions options;
  EXPECT_EQ(options.validation_timing, ValidationTiming::OnType);
  EXPECT_EQ(options.cutoff, BuildState::Validated);
  EXPECT_FALSE(options.force_revalidation);
  EXPECT_FALSE(options.attach_comments);
  EXPECT_EQ(options.validation_tier, DocumentTier::Project);
}

TEST_F(ScheduleFill, DuplicatesEnterOnceAndRemovedDocumentsAreNotBuilt) {
  auto a = fake_document("a"), b = fake_document("b");
  std::vector<basic_shared_document_t> docs{handle_of(*a), handle_of(*a), handle_of(*b)};
  std::vector<basic_shared_document_t> removed{handle_of(*b)};
  auto schedule = pipeline->schedule({docs, {}, {}, removed, nullptr}, {});
  ASSERT_TRUE(schedule);
  ScheduleData& data = schedule->data();
  ASSERT_EQ(data.documents.size(), 1u);
  EXPECT_EQ(data.update_count, 1u);
  EXPECT_EQ(data.parse_documents.size(), 1u);
  EXPECT_EQ(kind_of(data, *b), InvalidationKind::Removed);
  EXPECT_EQ(kind_of(data, *a), std::nullopt);
}

TEST_F(ScheduleFill, KindsKeepTheLargestAndListedValidatedIsLowered) {
  auto changed = fake_document("a"), listed = fake_document("b"), both = fake_document("c");
  changed->set_build_state(BuildState::Changed);
  listed->set_build_state(BuildState::Validated);
  both->set_build_state(BuildState::Built);
  std::vector<basic_shared_document_t> docs{handle_of(*changed)};
  std::vector<basic_shared_document_t> inv{handle_of(*both)};
  std::vector<basic_shared_document_t> lst{handle_of(*listed), handle_of(*both), handle_of(*changed)};
  auto schedule = pipeline->schedule({docs, inv, lst, {}, nullptr}, {});
  ASSERT_TRUE(schedule);
  ScheduleData& data = schedule->data();
  EXPECT_EQ(kind_of(data, *changed), InvalidationKind::Changed);
  EXPECT_EQ(kind_of(data, *both), InvalidationKind::Invalidated);
  EXPECT_EQ(kind_of(data, *listed), InvalidationKind::Listed);
  EXPECT_EQ(listed->build_state(), BuildState::Built);
  EXPECT_EQ(data.update_count, 1u);
  EXPECT_EQ(data.invalidate_count, 1u);
  EXPECT_EQ(data.documents.size(), 3u);
}

TEST_F(ScheduleFill, EdgesFollowTheOrderOfARun) {
  auto fresh = fake_document("a"), changed = fake_document("b"), built = fake_document("c");
  auto invalidated = fake_document("d"), low_tier = fake_document("e", "sysml", DocumentTier::External);
  changed->set_build_state(BuildState::Changed);
  built->set_build_state(BuildState::Built);
  invalidated->set_build_state(BuildState::Validated);
  std::vector<basic_shared_document_t> docs{handle_of(*fresh), handle_of(*changed), handle_of(*built),
                                            handle_of(*low_tier)};
  std::vector<basic_shared_document_t> inv{handle_of(*invalidated)};
  ScheduleOptions options;
  options.before_link = [] {};
  auto schedule =
      pipeline->schedule({docs, inv, {}, {}, std::make_shared<DocumentGraph>()}, std::move(options));
  ASSERT_TRUE(schedule);
  ScheduleData& data = schedule->data();
  auto parse = [&](std::size_t i) { return *std::get<0>(data.tasks[i]); };
  Task invalidation = *data.invalidation_task, sema = *data.sema_task, hook = *data.before_link_task;
  Task collect = *data.language_validations.at(StringID("sysml")).collect_task;

  EXPECT_TRUE(invalidation.has_successor(parse(1)));
  EXPECT_FALSE(invalidation.has_successor(parse(0)));
  EXPECT_TRUE(parse(0).has_successor(sema));
  EXPECT_TRUE(parse(0).has_successor(hook));
  EXPECT_TRUE(hook.has_successor(sema));
  EXPECT_EQ(std::get<0>(data.tasks[4]).task, invalidation);  // the invalidated document's parse slot
  EXPECT_TRUE(invalidation.has_successor(sema));
  EXPECT_TRUE(sema.has_successor(*data.graph_update_task));
  for (const auto& [language, cache] : data.cache_tasks) {
    EXPECT_TRUE((*cache).has_successor(sema));
    EXPECT_TRUE(parse(0).has_successor(*cache));
  }
  EXPECT_TRUE((*data.cache_tasks.at(StringID("sysml"))).has_successor(collect));
  EXPECT_TRUE(std::get<0>(data.tasks[2]).empty());  // built: no parse task
  EXPECT_TRUE(std::get<1>(data.tasks[2]).empty());  // and not linked
  // Validated: the fresh, changed, built and invalidated documents; not the one of a lower tier.
  EXPECT_EQ(data.validate_indices, (std::pmr::vector<std::size_t>{0, 1, 2, 4}));
  EXPECT_EQ(data.times[2].sema_group, std::nullopt);
  EXPECT_EQ(data.times[0].sema_group, 0u);
  EXPECT_EQ(collect.num_successors(), 4u);
  EXPECT_EQ(data.final_validation_task.task.num_predecessors(), 4u);
}

TEST_F(ScheduleFill, QueuedCountsAreLogged) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  auto logger = std::make_shared<spdlog::logger>("schedule", sink);
  logger->set_level(spdlog::level::trace);
  logger->set_pattern("%v");
  std::vector<Ref<TestDocument<>>> docs{fake_document("a"), fake_document("b"), fake_document("c")};
  auto inv_doc = fake_document("d");
  auto d = handles(docs);
  std::vector<basic_shared_document_t> inv{handle_of(*inv_doc)};
  ScheduleOptions options;
  options.logger = logger;
  ASSERT_TRUE(pipeline->schedule({d, inv, {}, {}, nullptr}, std::move(options)));
  EXPECT_EQ(sink->last_formatted(),
            std::vector<std::string>{"Queued 3 document for update, 1 - for invalidation\n"});
}

TEST_F(ScheduleFill, LanguagesAreCheckedInDocumentsAndInvalidatedOnly) {
  auto only_sysml = fake_pipeline(script, {"sysml"});
  auto s = fake_document("s"), k = fake_document("k", "kerml");
  std::vector<basic_shared_document_t> both{handle_of(*s), handle_of(*k)}, kerml{handle_of(*k)};
  const std::string expected =
      "Cannot create a schedule because language 'kerml' is not supported by the pipeline. Supported "
      "languages "
      "are: 'sysml'. While scheduling file:///w/k.kerml.";
  auto in_documents = only_sysml->schedule({both, {}, {}, {}, nullptr}, {});
  ASSERT_FALSE(in_documents);
  EXPECT_EQ(in_documents.error().message, expected);
  EXPECT_FALSE(in_documents.error().input.has_value());
  EXPECT_FALSE(only_sysml->schedule({{}, kerml, {}, {}, nullptr}, {}));
  EXPECT_TRUE(only_sysml->schedule({{}, {}, kerml, kerml, nullptr}, {}));

  Schedule reuse;
  ScheduleData* data = &reuse.data();
  auto refused = only_sysml->schedule(std::move(reuse), {kerml, {}, {}, {}, nullptr}, {});
  ASSERT_FALSE(refused);
  ASSERT_TRUE(refused.error().input.has_value());
  EXPECT_EQ(&refused.error().input->data(), data);

  auto none = PipelineBuilder{}.build();
  auto unsupported = none->schedule({kerml, {}, {}, {}, nullptr}, {});
  ASSERT_FALSE(unsupported);
  EXPECT_NE(unsupported.error().message.find("Supported languages are: ''."), std::string::npos);
  EXPECT_TRUE(none->schedule({}, {}));
}

TEST_F(ScheduleFill, RegistryAndSignals) {
  EXPECT_NE(pipeline->find_language(StringID("sysml")), nullptr);
  EXPECT_EQ(pipeline->find_language(StringID("python")), nullptr);
  int first = 0;
  auto other = std::move(PipelineBuilder{}.add_language(StringID("sysml"),
                                                        [s = script] { return make_fake_stages(s); }))
                   .add_language(StringID("sysml"),
                                 [&first]() -> LanguageStages {
                                   ++first;
                                   std::terminate();
                                 })
                   .build();
  EXPECT_EQ(other->languages().size(), 1u);

  auto signal = pipeline->document_parsed();
  int calls = 0;
  signal.connect([&calls](Ref<BasicDocument>, std::span<const Diagnostic>) { ++calls; });
  auto doc = fake_document("a");
  pipeline->document_parsed()(Ref<BasicDocument>(*doc), std::span<const Diagnostic>());
  EXPECT_EQ(calls, 1);
  auto kept = pipeline->documents_validated();
  pipeline.reset();
  kept(std::span<const basic_shared_document_t>());  // a silent, valid signal
  EXPECT_EQ(first, 0);
}

TEST_F(ScheduleFill, WorkerRecordsKeepTheirStagesForOnePipeline) {
  auto a = fake_document("a"), b = fake_document("b"), c = fake_document("c");
  std::vector<basic_shared_document_t> docs{handle_of(*a), handle_of(*b), handle_of(*c)};
  auto schedule = pipeline->schedule({docs, {}, {}, {}, nullptr}, {});
  ASSERT_TRUE(schedule);
  ScheduleData& data = schedule->data();
  EXPECT_EQ(data.tls.size(), 1u);
  EXPECT_EQ(&data.tls.local(), &data.tls[0]);
  const int made = script->stage_sets.load();
  EXPECT_EQ(made, 2);
  data.init_tls(
      4, [] { return std::size_t{3}; }, pipeline->languages());
  EXPECT_EQ(data.tls.size(), 4u);
  EXPECT_EQ(&data.tls.local(), &data.tls[3]);
  for (WorkerData& record : data.tls) {
    EXPECT_EQ(record.diagnostics.size(), 3u);
    EXPECT_EQ(record.stages.size(), 2u);
  }
  EXPECT_EQ(script->stage_sets.load(), made + 6);
  data.init_tls(
      4, [] { return std::size_t{0}; }, pipeline->languages());
  EXPECT_EQ(script->stage_sets.load(), made + 6);
  data.init_tls(
      1, [] { return std::size_t{2}; }, pipeline->languages());
  EXPECT_EQ(data.tls.size(), 1u);
  EXPECT_THROW(data.tls.local(), std::out_of_range);

  // A reused schedule of another pipeline gets fresh stage objects.
  auto other_script = std::make_shared<FakeScript>();
  auto other = fake_pipeline(other_script, {"sysml"});
  auto reused = other->schedule(std::move(*schedule), {docs, {}, {}, {}, nullptr}, {});
  ASSERT_TRUE(reused);
  EXPECT_EQ(other_script->stage_sets.load(), 1);
  EXPECT_EQ(reused->data().tls[0].stages.size(), 1u);
}

TEST(ValidationChunks, SizeFollowsDocumentsAndThreads) {
  struct Case {
    std::size_t n, h, m, expected;
  };
  for (const Case& c :
       {Case{100, 8, 2, 6}, Case{100, 8, 8, 25}, Case{3, 8, 1, 1}, Case{0, 8, 1, 1}, Case{7, 1, 5, 1}}) {
    EXPECT_EQ(detail::validation_chunk_size(c.n, c.h, c.m), c.expected) << c.n << " " << c.h << " " << c.m;
  }
}

// ---- Stage interfaces ----

class StageContracts : public ContractCapture {};

TEST_F(StageContracts, EmptyTaskSlotIsABrokenContract) {
  ScheduleData::Task slot;
  try {
    *slot;
    ADD_FAILURE() << "no contract failure";
  } catch (const ContractFailure& failure) {
    EXPECT_EQ(failure.condition, "Postcondition failed: self");
    EXPECT_EQ(failure.message, "Accessing empty task!");
  }
}

TEST_F(StageContracts, EntriesCheckTheModelType) {
  auto script = std::make_shared<FakeScript>();
  LanguageStages stages = make_fake_stages(script);
  auto other = new_test_document<OtherModel>("file:///w/o.sysml");
  SourceFileBuildOptions options;
  const auto expect_failure = [](auto&& call, std::string_view condition) {
    try {
      call();
      ADD_FAILURE() << "no contract failure";
    } catch (const ContractFailure& failure) {
      EXPECT_EQ(failure.condition, condition);
    }
  };
  const std::string_view one = "Postcondition failed: document.model_type() == this->model_type()";
  expect_failure([&] { stages.parser()->build_ast(*other, options, {}); }, one);
  expect_failure([&] { stages.indexer()->index(*other, {}); }, one);
  expect_failure([&] { stages.indexer()->invalidate(*other, {}); }, one);
  expect_failure([&] { stages.sema()->invalidate(*other, {}); }, one);
  std::vector<Ref<BasicDocument>> mixed{Ref<BasicDocument>(*fake_document("a")), Ref<BasicDocument>(*other)};
  expect_failure(
      [&] { stages.sema()->resolve(mixed, SemaReporter::discard(), {}); },
      "Postcondition failed: std::ranges::all_of( documents, [model = this->model_type()](Ref<BasicDocument> "
      "const &doc) -> bool { return doc->model_type() == model; })");
  EXPECT_TRUE(script->log.events().empty());
  stages.sema()->resolve({}, SemaReporter::discard(), {});
  EXPECT_EQ(script->log.events(), std::vector<std::string>{"resolve"});
}

class NoDataValidator final : public ValidationStage {
 public:
  std::type_index model_type() const override { return typeid(TestModel); }

 protected:
  void vvalidate(ValidationExecutor&, std::stop_token) override {}
};

TEST(StageInterfaces, DefaultValidationDataIsAnInt) {
  NoDataValidator validator;
  EXPECT_TRUE(validator.data().holds<int>());
  auto script = std::make_shared<FakeScript>();
  script->with_cache = false;
  LanguageStages stages = make_fake_stages(script);
  EXPECT_EQ(stages.cache(), nullptr);
  EXPECT_EQ(stages.dependency_scan(), nullptr);
}

class TypedSema final : public DerivedModelSema<TypedSema, TypedModel> {
 public:
  void resolve(std::span<Ref<Document<TypedModel>>> documents, SemaReporter, std::stop_token) {
    for (const auto& document : documents) seen.push_back(document.get());
  }
  void invalidate(Document<TypedModel>& document) { seen.push_back(&document); }
  std::vector<const Document<TypedModel>*> seen;
};

TEST(StageInterfaces, TypedSemaPassesEveryDocumentInOrder) {
  std::vector<Ref<Document<TypedModel>>> documents;
  std::vector<Ref<BasicDocument>> untyped;
  for (int i = 0; i < 65; ++i) {
    documents.push_back(make_ref<Document<TypedModel>>(fmt::format("file:///w/{}.sysml", i)));
    untyped.emplace_back(*documents.back());
  }
  TypedSema sema;
  SemaStage& stage = sema;
  stage.resolve(untyped, SemaReporter::discard(), {});
  ASSERT_EQ(sema.seen.size(), 65u);
  for (int i = 0; i < 65; ++i) EXPECT_EQ(sema.seen[i], documents[i].get());
  EXPECT_EQ(documents[0]->use_count(), 2u);
}

TEST(StageInterfacesDeathTest, RequiredStagesAreNeverNull) {
  EXPECT_DEATH(
      {
        auto script = std::make_shared<FakeScript>();
        LanguageStages(nullptr, std::make_shared<FakeIndexer<TestModel>>(script), nullptr, nullptr,
                       std::make_shared<FakeSema<TestModel>>(script),
                       std::make_shared<FakeValidator<TestModel>>(script));
      },
      "");
}

}  // namespace
}  // namespace norvex
