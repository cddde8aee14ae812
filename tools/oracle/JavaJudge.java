// Reads Java files by javac's own parser (the compiler's syntax trees,
// not compiled).
//
//   java JavaJudge.java FILE...
//
// Prints one JSON line a file (see README.md): every node of the tree in
// order, by kind, with each name and each literal's value as javac gives
// it (a text block with its incidental indentation removed, as the
// program sees it). String, character and text-block literals hold the
// tabs that are data; they are counted in the source between each
// literal's ends (javac told not to fold "a" + "b" into one literal, whose
// ends would hold the layout between them).
import com.sun.source.tree.CompilationUnitTree;
import com.sun.source.tree.IdentifierTree;
import com.sun.source.tree.LiteralTree;
import com.sun.source.tree.MemberSelectTree;
import com.sun.source.tree.Tree;
import com.sun.source.util.JavacTask;
import com.sun.source.util.SourcePositions;
import com.sun.source.util.TreeScanner;
import com.sun.source.util.Trees;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import javax.tools.DiagnosticCollector;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

public class JavaJudge {
  static String quoted(String text) {
    StringBuilder out = new StringBuilder("\"");
    for (char c : text.toCharArray()) {
      if (c == '"' || c == '\\') out.append('\\').append(c);
      else if (c == '\n') out.append("\\n");
      else if (c == '\t') out.append("\\t");
      else if (c == '\r') out.append("\\r");
      else if (c < 0x20) out.append(String.format("\\u%04x", (int) c));
      else out.append(c);
    }
    return out.append('"').toString();
  }

  static String reading(JavaCompiler compiler, StandardJavaFileManager files, String path) throws Exception {
    String source = Files.readString(Path.of(path), StandardCharsets.UTF_8);
    DiagnosticCollector<JavaFileObject> problems = new DiagnosticCollector<>();
    JavacTask task = (JavacTask) compiler.getTask(null, files, problems,
        List.of("-proc:none", "-XDallowStringFolding=false"), null, files.getJavaFileObjects(path));
    Iterable<? extends CompilationUnitTree> units = task.parse();
    for (var problem : problems.getDiagnostics()) {
      if (problem.getKind() == javax.tools.Diagnostic.Kind.ERROR) {
        return "{\"ok\":false,\"error\":" + quoted(problem.getLineNumber() + ": " + problem.getMessage(null)) + "}";
      }
    }
    SourcePositions places = Trees.instance(task).getSourcePositions();
    List<String> tokens = new ArrayList<>();
    int[] tabs = {0};
    for (CompilationUnitTree unit : units) {
      new TreeScanner<Void, Void>() {
        @Override
        public Void scan(Tree tree, Void nothing) {
          if (tree == null) return null;
          long start = places.getStartPosition(unit, tree);
          long line = start >= 0 ? unit.getLineMap().getLineNumber(start) : 0;
          String text = "";
          if (tree instanceof LiteralTree literal) {
            text = String.valueOf(literal.getValue());
            long end = places.getEndPosition(unit, tree);
            if (start >= 0 && end > start) {
              tabs[0] += (int) source.substring((int) start, (int) end).chars().filter(c -> c == '\t').count();
            }
          } else if (tree instanceof IdentifierTree identifier) {
            text = identifier.getName().toString();
          } else if (tree instanceof MemberSelectTree select) {
            text = select.getIdentifier().toString();
          }
          tokens.add("[" + line + "," + quoted(tree.getKind().toString()) + "," + quoted(text) + "]");
          return super.scan(tree, nothing);
        }
      }.scan(unit, null);
    }
    return "{\"ok\":true,\"literal_tabs\":" + tabs[0] + ",\"tokens\":[" + String.join(",", tokens) + "]}";
  }

  public static void main(String[] paths) throws Exception {
    JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
    StandardJavaFileManager files = compiler.getStandardFileManager(null, null, StandardCharsets.UTF_8);
    var out = new java.io.PrintStream(new java.io.FileOutputStream(java.io.FileDescriptor.out), true, "UTF-8");
    for (String path : paths) {
      String result;
      try {
        result = reading(compiler, files, path);
      } catch (Exception | StackOverflowError error) {
        result = "{\"ok\":false,\"error\":" + quoted(String.valueOf(error)) + "}";
      }
      out.println(result);
    }
  }
}
