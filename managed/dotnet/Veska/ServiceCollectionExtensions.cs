using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using Microsoft.Extensions.Configuration;
using Microsoft.Extensions.DependencyInjection;
using Microsoft.Extensions.Logging;
using Microsoft.Extensions.Logging.Abstractions;

namespace Veska
{
    /// <summary>The terminals of a configuration, each opened when first asked for and disposed
    /// with the service provider.</summary>
    public sealed class TerminalCollection : IReadOnlyCollection<string>, IDisposable
    {
        private readonly Dictionary<string, TerminalOptions> options;
        private readonly Dictionary<string, Terminal> open = new Dictionary<string, Terminal>(StringComparer.OrdinalIgnoreCase);
        private readonly ILoggerFactory loggers;
        private bool disposed;

        internal TerminalCollection(Dictionary<string, TerminalOptions> options, ILoggerFactory loggers)
        {
            this.options = options;
            this.loggers = loggers;
        }

        /// <summary>The terminal of this name, opened on first use; its logger's category is
        /// "Veska.Terminal".</summary>
        /// <exception cref="KeyNotFoundException">The configuration has no such terminal.</exception>
        public Terminal this[string name]
        {
            get
            {
                lock (open)
                {
                    if (disposed)
                        throw new ObjectDisposedException(nameof(TerminalCollection));
                    if (open.TryGetValue(name, out Terminal? t))
                        return t;
                    if (!options.TryGetValue(name, out TerminalOptions? o))
                        throw new KeyNotFoundException("no terminal named " + name + " in the configuration");
                    t = new Terminal(o, loggers.CreateLogger("Veska.Terminal"));
                    open.Add(name, t);
                    return t;
                }
            }
        }

        /// <summary>The number of terminals configured.</summary>
        public int Count => options.Count;

        /// <summary>The names of the terminals configured.</summary>
        public IEnumerator<string> GetEnumerator() => options.Keys.GetEnumerator();

        IEnumerator IEnumerable.GetEnumerator() => GetEnumerator();

        /// <summary>Disposes the terminals opened.</summary>
        public void Dispose()
        {
            lock (open)
            {
                disposed = true;
                foreach (Terminal t in open.Values)
                    t.Dispose();
                open.Clear();
            }
        }
    }

    /// <summary>Registers terminals with a service collection.</summary>
    public static class VeskaServiceCollectionExtensions
    {
        /// <summary>Registers the terminals a configuration section names, one child each:
        /// <c>"Terminals": { "Till1": { "Port": 1, "WorkingDirectory": "/var/lib/till", "Encoding": "utf-8" } }</c>.
        /// Registers <see cref="TerminalCollection"/>, each terminal as a keyed singleton under
        /// its name, and, when there is one, that one as the <see cref="Terminal"/>.</summary>
        /// <exception cref="FormatException">A port is not a number.</exception>
        public static IServiceCollection AddVeskaTerminals(this IServiceCollection services, IConfiguration configuration)
        {
            if (services == null)
                throw new ArgumentNullException(nameof(services));
            if (configuration == null)
                throw new ArgumentNullException(nameof(configuration));
            var options = new Dictionary<string, TerminalOptions>(StringComparer.OrdinalIgnoreCase);
            foreach (IConfigurationSection child in configuration.GetChildren())
            {
                string? port = child["Port"];
                options[child.Key] = new TerminalOptions
                {
                    Name = child.Key,
                    Port = string.IsNullOrEmpty(port) ? 1 : int.Parse(port, NumberStyles.Integer, CultureInfo.InvariantCulture),
                    WorkingDirectory = child["WorkingDirectory"],
                    Encoding = TextEncodings.FromName(child["Encoding"]),
                };
            }
            services.AddSingleton(sp => new TerminalCollection(options, sp.GetService<ILoggerFactory>() ?? NullLoggerFactory.Instance));
            foreach (string name in options.Keys)
                services.AddKeyedSingleton(name, (sp, _) => sp.GetRequiredService<TerminalCollection>()[name]);
            if (options.Count == 1)
                foreach (string name in options.Keys)
                    services.AddSingleton(sp => sp.GetRequiredService<TerminalCollection>()[name]);
            return services;
        }
    }
}
