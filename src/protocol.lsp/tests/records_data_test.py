"""The record data files hold every record of the protocol tables, and the literal records carry the
names that the naming rules give."""

import pathlib
import sys
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE.parent / "tools"))

import generate_protocol as gp  # noqa: E402

FAMILIES = {
    "protocol.lsp/records/window_workspace.tsv": 14,
    "protocol.lsp/records/identifiers_file_operations.tsv": 33,
    "protocol.lsp/records/provider_options_sync.tsv": 33,
    "protocol.lsp/records/client_capabilities.tsv": 43,
    "protocol.lsp/records/literals_filters.tsv": 40,
    "protocol.lsp/records/progress_position_params.tsv": 18,
    "protocol.lsp/records/hierarchy.tsv": 10,
    "protocol.lsp/records/document_workspace_requests.tsv": 11,
    "protocol.lsp/records/semantic_tokens_inline_values.tsv": 11,
    "protocol.lsp/records/text_sync_notifications.tsv": 13,
    "protocol.lsp/records/window_registration_commands.tsv": 8,
    "protocol.lsp/records/notebooks_1.tsv": 7,
    "protocol.lsp/records/navigation_symbols.tsv": 12,
    "protocol.lsp/records/completion_signature.tsv": 7,
    "protocol.lsp/records/capabilities_general.tsv": 13,
    "protocol.lsp/records/capabilities_features.tsv": 4,
    "protocol.lsp/records/capabilities_workspace_window.tsv": 2,
    "protocol.lsp/records/capabilities_text_document.tsv": 1,
    "protocol.lsp/records/initialize.tsv": 3,
    "protocol.lsp/records/notebooks_2.tsv": 5,
    "protocol.lsp/records/registration_options.tsv": 21,
    "protocol.lsp/records/completion_lists_changes.tsv": 5,
    "protocol.lsp/records/workspace_edits.tsv": 14,
    "protocol.lsp/records/diagnostics_actions.tsv": 8,
    "protocol.lsp/records/code_actions.tsv": 3,
    "protocol.lsp/records/registration_options_selectors.tsv": 11,
    "protocol.lsp/records/diagnostic_reports.tsv": 7,
    "protocol.lsp/records/notebooks_3.tsv": 2,
    "protocol.lsp/records/server_capabilities.tsv": 2,
    "protocol.norvex/records.tsv": 7,
}

# The structures that the protocol writes in place, named by the naming rules.
LITERAL_NAMES = set("""
_InitializeParamsClientInfo CodeActionClientCapabilitiesCodeActionLiteralSupport
CodeActionClientCapabilitiesCodeActionLiteralSupportCodeActionKind CodeActionClientCapabilitiesResolveSupport
CodeActionDisabled CompletionClientCapabilitiesCompletionItem CompletionClientCapabilitiesCompletionItemInsertTextModeSupport
CompletionClientCapabilitiesCompletionItemKind CompletionClientCapabilitiesCompletionItemResolveSupport
CompletionClientCapabilitiesCompletionItemTagSupport CompletionClientCapabilitiesCompletionList CompletionListItemDefaults
CompletionListItemDefaultsEditRange CompletionOptionsCompletionItem DocumentSymbolClientCapabilitiesSymbolKind
DocumentSymbolClientCapabilitiesTagSupport FoldingRangeClientCapabilitiesFoldingRange
FoldingRangeClientCapabilitiesFoldingRangeKind GeneralClientCapabilitiesStaleRequestSupport InitializeResultServerInfo
InlayHintClientCapabilitiesResolveSupport MarkedString0 NotebookDocumentChangeEventCells
NotebookDocumentChangeEventCellsStructure NotebookDocumentChangeEventCellsTextContent NotebookDocumentFilter0
NotebookDocumentFilter1 NotebookDocumentFilter2 NotebookDocumentSyncOptionsNotebookSelector
NotebookDocumentSyncOptionsNotebookSelector0 NotebookDocumentSyncOptionsNotebookSelector0Cells
NotebookDocumentSyncOptionsNotebookSelectorCells PrepareRenameResult0 PrepareRenameResult1
PublishDiagnosticsClientCapabilitiesTagSupport SemanticTokensClientCapabilitiesRequests
SemanticTokensClientCapabilitiesRequestsFull SemanticTokensClientCapabilitiesRequestsRange SemanticTokensOptionsFull
SemanticTokensOptionsRange ServerCapabilitiesWorkspace ShowMessageRequestClientCapabilitiesMessageActionItem
SignatureHelpClientCapabilitiesSignatureInformation SignatureHelpClientCapabilitiesSignatureInformationParameterInformation
TextDocumentContentChangeEvent0 TextDocumentContentChangeEvent1 TextDocumentFilter0 TextDocumentFilter1
TextDocumentFilter2 WorkspaceEditClientCapabilitiesChangeAnnotationSupport WorkspaceSymbolClientCapabilitiesResolveSupport
WorkspaceSymbolClientCapabilitiesSymbolKind WorkspaceSymbolClientCapabilitiesTagSupport WorkspaceSymbolLocation
""".split())


def all_rows():
    files = sorted((SOURCE / "protocol.lsp/records").glob("*.tsv")) + [SOURCE / "protocol.norvex/records.tsv"]
    return {path: gp.read_records(path) for path in files}


class RecordData(unittest.TestCase):
    def test_each_family_holds_the_records_of_its_table(self):
        rows = all_rows()
        for family, count in FAMILIES.items():
            with self.subTest(family=family):
                records = [r for r in rows[SOURCE / family] if r.alias is None]
                self.assertEqual(len(records), count)

    def test_literal_records_carry_the_names_of_the_naming_rules(self):
        self.assertEqual(len(LITERAL_NAMES), 54)
        records = [r for rows in all_rows().values() for r in rows if r.alias is None]
        flagged = {r.name for r in records if "literal" in r.flags}
        for record in records:
            if "literal" in record.flags:
                self.assertEqual(gp.literal_name(record.flags["literal"]), record.name)
        # Every literal record present says where it stands, and nothing else claims to be one.
        self.assertEqual(flagged, {r.name for r in records} & LITERAL_NAMES)

    def test_the_method_table_holds_the_types_of_each_group(self):
        rows = gp.read_methods(SOURCE / "protocol.lsp/methods.tsv")
        counts = {}
        for row in rows:
            counts[row.group] = counts.get(row.group, 0) + 1
        self.assertEqual(counts, {"A": 39, "B": 37, "C": 95})
        # Within a group a type stands once.
        for group in counts:
            texts = [row.text for row in rows if row.group == group]
            self.assertEqual(len(texts), len(set(texts)), group)

    def test_naming_rules(self):
        cases = {
            "_InitializeParams.clientInfo": "_InitializeParamsClientInfo",
            "SemanticTokensOptions.full": "SemanticTokensOptionsFull",
            "NotebookDocumentSyncOptions.notebookSelector": "NotebookDocumentSyncOptionsNotebookSelector",
            "NotebookDocumentSyncOptions.notebookSelector#1": "NotebookDocumentSyncOptionsNotebookSelector0",
            "NotebookDocumentSyncOptions.notebookSelector#2": "NotebookDocumentSyncOptionsNotebookSelector1",
            "TextDocumentFilter#0": "TextDocumentFilter0",
            "PrepareRenameResult#1": "PrepareRenameResult1",
        }
        for spec, name in cases.items():
            with self.subTest(spec=spec):
                self.assertEqual(gp.literal_name(spec), name)
        for bad in ("Alias", "a.b.c", "Owner.", "#1"):
            with self.subTest(bad=bad):
                with self.assertRaises(gp.RowError):
                    gp.literal_name(bad)


if __name__ == "__main__":
    unittest.main()
